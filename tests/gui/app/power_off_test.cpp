// Power-off after a download, with a fake action in place of logind: the
// countdown, its 取消, and what the user is told when it cannot be done.
#include "app/power_off.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "gui/dialog_test_support.h"
#include "gui/gui_wait.h"

namespace pagehaul {
namespace {

using test::ModalAnswers;

QString u(const char* text) { return QString::fromUtf8(text); }

// Reads the countdown's text, then presses 取消.
ModalAnswers::Action cancel_after_reading(QString& text) {
  return [&text](QWidget* w) {
    if (auto* label = w->findChild<QLabel*>()) text = label->text();
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == u(kPowerOffCancel)) b->click();
  };
}

TEST(PowerOff, CountsDownThirtySecondsAndCancelKeepsTheMachineOn) {
  int acted = 0;
  QString shown;
  ModalAnswers answers({cancel_after_reading(shown)});
  EXPECT_FALSE(power_off_after_countdown(nullptr, {}, [&] {
    ++acted;
    return QString();
  }));
  EXPECT_EQ(shown, u("下载已完成，30秒后自动关机。"));
  EXPECT_EQ(acted, 0);
}

TEST(PowerOff, ActsAtZeroAndSaysWhenItCouldNot) {
  struct Case {
    const char* check;  // why it cannot act, found before the countdown
    const char* act;    // what the action answers
    int acted;
    const char* told;
  } cases[] = {
      {"", "", 1, nullptr},
      {"", "refused here", 1, "无法自动关机：refused here"},
      {kNoSystemBus, "", 0, "无法自动关机：没有系统总线（D-Bus），联系不到登录管理器（logind）。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.act);
    int acted = 0;
    // The countdown runs out by itself; then the message, if any, is answered.
    std::deque<ModalAnswers::Action> actions;
    if (!*c.check) actions.push_back([](QWidget*) {});
    actions.push_back(ModalAnswers::press(QMessageBox::Ok));
    ModalAnswers answers(std::move(actions));
    power_off_after_countdown(
        nullptr, [&] { return u(c.check); },
        [&] {
          ++acted;
          return u(c.act);
        },
        1);
    EXPECT_EQ(acted, c.acted);
    if (c.told)
      EXPECT_EQ(answers.texts(), std::deque<std::string>{c.told});
    else
      EXPECT_TRUE(answers.texts().empty());
  }
}

TEST(PowerOff, WithoutASystemBusLogindCannotBeAsked) {
  EXPECT_EQ(logind_unavailable_reason(QDBusConnection(QStringLiteral("no-such-bus"))), u(kNoSystemBus));
}

}  // namespace
}  // namespace pagehaul
