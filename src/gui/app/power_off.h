#pragma once
// Powers the computer off through logind (org.freedesktop.login1 Manager.PowerOff
// on the system bus). Only the program itself passes this to its main window;
// tests pass a fake. GUI thread.
namespace pagehaul {

void logind_power_off();

}  // namespace pagehaul
