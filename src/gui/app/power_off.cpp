/*
 * Counts down in a modal window and then asks logind over the system bus to power off. Control
 * runs from check, through the countdown's own event loop, to act. The functions report trouble as
 * text in which an empty string means success, so the countdown needs no knowledge of D-Bus and
 * takes its check and action from the caller.
 */
#include "app/power_off.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "mainwindow/main_texts.h"

namespace pagehaul {
namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");

void tell(QWidget* owner, const QString& reason) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(texts::kTitle),
                  QString::fromUtf8(kPowerOffImpossible).arg(reason), QMessageBox::Ok, owner);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8(texts::kButtonOk));
  box.exec();
}

}  // namespace

QString logind_unavailable_reason(const QDBusConnection& bus) {
  if (!bus.isConnected()) return QString::fromUtf8(kNoSystemBus);
  const QDBusConnectionInterface* names = bus.interface();
  if (!names) return QString::fromUtf8(kNoSystemBus);
  // A failed query counts as not registered and falls through to the activatable names; only when
  // neither list has the service is logind reported absent.
  const QDBusReply<bool> registered = names->isServiceRegistered(kLogindService);
  // logind is started on demand by the bus: activatable counts too.
  if (registered.isValid() && registered.value()) return {};
  const QDBusReply<QStringList> activatable = names->activatableServiceNames();
  if (activatable.isValid() && activatable.value().contains(kLogindService)) return {};
  return QString::fromUtf8(kNoLogind);
}

QString logind_power_off() {
  const QDBusConnection bus = QDBusConnection::systemBus();
  // Asked again here because the bus may have changed during the countdown since the first check.
  if (QString reason = logind_unavailable_reason(bus); !reason.isEmpty()) return reason;
  QDBusInterface manager(kLogindService, QStringLiteral("/org/freedesktop/login1"),
                         QStringLiteral("org.freedesktop.login1.Manager"), bus);
  // false: no interactive authorisation prompt.
  const QDBusMessage reply = manager.call(QStringLiteral("PowerOff"), false);
  if (reply.type() == QDBusMessage::ErrorMessage) return QString::fromUtf8(kPowerOffRefused).arg(reply.errorMessage());
  return {};
}

// An empty check raises no objection, and an empty act does nothing yet still gives true.
bool power_off_after_countdown(QWidget* owner, const std::function<QString()>& check,
                               const std::function<QString()>& act, int seconds) {
  if (const QString reason = check ? check() : QString(); !reason.isEmpty()) {
    tell(owner, reason);
    return false;
  }
  QDialog countdown(owner);
  countdown.setObjectName(QStringLiteral("power_off_countdown"));
  countdown.setWindowTitle(QString::fromUtf8(texts::kTitle));
  auto* layout = new QVBoxLayout(&countdown);
  auto* text = new QLabel(QString::fromUtf8(kPowerOffCountdown).arg(seconds), &countdown);
  layout->addWidget(text);
  auto* cancel = new QPushButton(QString::fromUtf8(kPowerOffCancel), &countdown);
  // Enter cancels, so a stray key press does not power the machine off.
  cancel->setDefault(true);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
  QObject::connect(cancel, &QPushButton::clicked, &countdown, &QDialog::reject);
  int left = seconds;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &countdown, [&] {
    // With seconds = 2 the label starts at 2, the first tick shows 1 and the second accepts. Zero
    // or less accepts at the first tick, after one second.
    if (--left <= 0) {
      countdown.accept();
      return;
    }
    text->setText(QString::fromUtf8(kPowerOffCountdown).arg(left));
  });
  tick.start(1000);
  // Cancel, Escape and closing the window all end in rejection, so act is not reached.
  if (countdown.exec() != QDialog::Accepted) return false;
  if (const QString reason = act ? act() : QString(); !reason.isEmpty()) tell(owner, reason);
  return true;
}

}  // namespace pagehaul
