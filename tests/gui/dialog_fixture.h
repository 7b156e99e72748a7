#pragma once
// A real main window on the offscreen platform, in a fresh temporary data folder,
// with a recording opener, a fake power-off, and the commands it hands to the
// download control recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "control/context.h"
#include "mainwindow/pagehaul_dlg.h"
#include "support/temp_dir.h"

namespace pagehaul::test {

class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override { make_dialog(); }
  void TearDown() override { dialog.reset(); }

  // before_init connects what a test watches before the window initialises.
  void make_dialog(const std::function<void(CPagehaulDlg&)>& before_init = {}) {
    dialog = std::make_unique<CPagehaulDlg>(
        context, [this] { ++power_offs; }, [this](const QUrl& url) { opened.push_back(url); });
    // The commands the window hands to the download control, by their numbers.
    const std::pair<void (CPagehaulDlg::*)(), int> session_commands[] = {
        {&CPagehaulDlg::start_requested, 1010},
        {&CPagehaulDlg::stop_requested, 1023},
        {&CPagehaulDlg::result_folder_requested, 1031},
        {&CPagehaulDlg::update_check_requested, 32776},
    };
    for (const auto& [signal, command] : session_commands)
      QObject::connect(dialog.get(), signal, dialog.get(), [this, command = command] { sunk.push_back(command); });
    if (before_init) before_init(*dialog);
    dialog->OnInitDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  // A control by its number (its object name) or by its name in the program.
  template <class T>
  T* control(int id) const {
    return dialog->findChild<T*>(QString::number(id));
  }
  template <class T>
  T* control(ids::Control id) const {
    return dialog->findChild<T*>(ids::object_name(id));
  }

  // Resizes the window so that its client area (below the menu bar) is cx x cy.
  void set_client_size(int cx, int cy) {
    const QSize extra = dialog->size() - dialog->client()->size();
    dialog->resize(cx + extra.width(), cy + extra.height());
    QCoreApplication::processEvents();
  }

  TempDir dir;
  Context context{sandbox_paths(dir.path())};
  std::vector<QUrl> opened;
  int power_offs = 0;
  std::vector<int> sunk;
  std::unique_ptr<CPagehaulDlg> dialog;
};

}  // namespace pagehaul::test
