#pragma once
// What the settings, filter and address-list dialogs share: control ids on the
// widgets, the grey dialog face, and the program's message boxes. GUI thread only.
#include <QColor>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

namespace pagehaul {

// The face colour of the three dialogs, RGB(212, 208, 200).
inline const QColor kDialogFace(212, 208, 200);

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string to_bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Every control carries its id (the Id enum of its dialog) as its object name,
// so that tests and the owner can reach it by id.
void set_control_id(QWidget* control, int id);
int control_id(const QWidget* control);
QWidget* find_control(const QWidget* dialog, int id);
template <class T>
T* control(const QWidget* dialog, int id) {
  return qobject_cast<T*>(find_control(dialog, id));
}

// Paints the dialog and its controls on the grey face; edits keep their white.
void use_dialog_face(QWidget* dialog);

// The program's message boxes, titled like the window that owns the dialog.
void message_box(QWidget* owner, const char* text);
bool ask_yes_no(QWidget* owner, const char* text, const char* caption);

}  // namespace pagehaul
