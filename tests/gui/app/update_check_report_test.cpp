// "检查更新" on the real main window against an update server on 127.0.0.1:
// what the user is told when the server answers and when it cannot be reached.
#include "app/update_check_report.h"

#include <QTest>

#include "gui/dialog_fixture.h"
#include "gui/dialog_test_support.h"
#include "gui/gui_wait.h"
#include "mainwindow/gui_window_port.h"
#include "net/update_check.h"
#include "support/test_server.h"

namespace pagehaul::test {
namespace {

using UpdateCheck = DialogFixture;

TEST_F(UpdateCheck, TheUserIsToldWhetherTheServerAnsweredOrCouldNotBeReached) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.serve("/checkversion.asp", "no release named here", "text/plain");
  struct Case {
    std::string host;
    const char* told;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(server.port()), kNoNewVersion},
      {"127.0.0.1:1", kUpdateCheckFailed},  // nothing listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    context.update_server.host = c.host;
    context.update_server.connect_timeout_ms = 5000;
    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok), ModalAnswers::press(QMessageBox::Ok)});
    ASSERT_TRUE(start_update_check(context, dialog->port()));
    ASSERT_TRUE(wait_until([&] { return answers.answered() >= 1 && context.threads.live_count() == 0; }));
    QTest::qWait(50);  // a second message would show now
    EXPECT_EQ(answers.texts(), std::deque<std::string>{c.told});
  }
}

}  // namespace
}  // namespace pagehaul::test
