#pragma once
// Where the tutorial shipped with the program lies. The desktop has no handler
// for the classic help file, so the tutorial is an HTML page shown in the
// built-in browser.
#include <QString>

namespace pagehaul {

inline constexpr char kTutorialFile[] = "教程.html";

// The tutorial of a program in program_folder: <prefix>/share/pagehaul/tutorial
// for a program installed in <prefix>/bin, the tutorial folder beside a program
// in its build folder. Empty when neither holds it.
QString find_tutorial(const QString& program_folder);

}  // namespace pagehaul
