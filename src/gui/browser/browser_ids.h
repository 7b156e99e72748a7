#pragma once
// Command and control ids of the built-in browser window, each kind its own
// type. Where Qt carries one as a number (an object name, the
// toolbar's signal), it is converted where it is handed over.

namespace pagehaul {

// Commands of the browser window: its toolbar buttons and close-tab button (whose
// controls carry the same numbers), and OK, which an "app:ok" link sends.
enum class BrowserCommand : int {
  kOk = 1,
  kBack = 1041,
  kForward = 1042,
  kStop = 1043,
  kReload = 1044,
  kHome = 1045,
  kCloseTab = 1046,
  // "下载此页": the main window downloads the address shown.
  kDownloadPage = 1047,
};

// Controls of the browser window that carry no command.
enum class BrowserControl : int {
  kPageView = 1008,
  kTabStrip = 1012,
  kAddressBox = 1040,
};

}  // namespace pagehaul
