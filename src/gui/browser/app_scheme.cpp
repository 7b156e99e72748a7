#include "browser/app_scheme.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace pagehaul {
namespace {

class DenyingHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

bool g_registered = false;

// The web engine accepts schemes only before the application object exists; a
// static initialiser is the one place every front end (program and tests) passes
// through in time. The browser's translation units refer to this file, so it is
// always linked where the browser is.
[[maybe_unused]] const bool kRegisteredAtStart = [] {
  register_app_scheme();
  return true;
}();

}  // namespace

void register_app_scheme() {
  if (g_registered) return;
  g_registered = true;
  // The web engine shares its rendering contexts with the widgets; this too must
  // be said before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // No local-scheme flags: pages served over http must be allowed to link to it.
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void install_app_scheme_handler(QWebEngineProfile* profile) {
  if (!profile || profile->urlSchemeHandler(kAppScheme)) return;
  profile->installUrlSchemeHandler(kAppScheme, new DenyingHandler(profile));
}

}  // namespace pagehaul
