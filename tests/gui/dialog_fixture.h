#pragma once
// A real main window on the offscreen platform, in a fresh temporary data folder,
// with a recording opener, a fake power-off and a recording command sink.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <memory>
#include <vector>

#include "context.h"
#include "mainwindow/pagehaul_dlg.h"
#include "support/temp_dir.h"

namespace pagehaul::test {

class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override { make_dialog(); }
  void TearDown() override { dialog.reset(); }

  void make_dialog(CPagehaulDlg::Hooks hooks = {}) {
    dialog = std::make_unique<CPagehaulDlg>(
        context, [this] { ++power_offs; }, [this](const QUrl& url) { opened.push_back(url); });
    if (!hooks.command_sink) hooks.command_sink = [this](int command) { sunk.push_back(command); };
    dialog->set_hooks(std::move(hooks));
    dialog->OnInitDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  template <class T>
  T* control(int id) const {
    return dialog->findChild<T*>(QString::number(id));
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
