#pragma once
// The "app:" scheme that pages use to talk to the program ("app:ok" closes the
// browser window). The web engine hands such navigations to the page view only
// when the scheme was registered before the application object existed and a
// handler is installed on the profile; both happen here.

class QWebEngineProfile;

namespace pagehaul {

inline constexpr char kAppScheme[] = "app";

// Registers the scheme with the web engine (and asks for the shared rendering
// contexts the web engine needs). Runs by itself during static
// initialisation of any program that uses the browser (before QApplication);
// calling it again does nothing.
void register_app_scheme();

// Installs, once per profile, a handler that denies every request of the scheme,
// so that nothing is ever loaded for it (pictures or frames of a page included).
// GUI thread.
void install_app_scheme_handler(QWebEngineProfile* profile);

}  // namespace pagehaul
