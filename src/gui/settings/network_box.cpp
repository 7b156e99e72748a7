/*
 * Builds the network controls and carries values between them and a NetworkOptions. show_options
 * fills the controls and read_options collects them again. The spin boxes keep their numbers in
 * range by themselves, so only the three text fields can be refused, in the order User-Agent,
 * wait, rate.
 */
#include "settings/network_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "settings/network_settings.h"

namespace pagehaul {

namespace {

QString qs(const char* text) { return QString::fromUtf8(text); }

constexpr char kNetworkGroup[] = "网络";
constexpr char kObeyRobots[] = "遵守 robots.txt";
constexpr char kUserAgentLabel[] = "User-Agent";
constexpr char kPerHostLabel[] = "每个网站的连接数";
constexpr char kWaitLabel[] = "请求间隔（秒）";
constexpr char kRandomWaitLabel[] = "随机间隔";
constexpr char kLimitRateLabel[] = "限速（字节/秒，可用k、m，0为不限）";
constexpr char kTriesLabel[] = "尝试次数（0为不限）";
constexpr char kTimeoutLabel[] = "超时（秒）";
constexpr char kBadAgent[] = "User-Agent 须为一行可打印文字（最多512字节）。";
constexpr char kBadWait[] = "请求间隔须为0到3600秒。";
constexpr char kBadRate[] = "限速须为数字，可带k或m（如200k）。";

}  // namespace

NetworkBox::NetworkBox(QWidget* parent) : QGroupBox(qs(kNetworkGroup), parent) {
  // The grid belongs to this box, and adding a widget to it makes the box the widget's parent, so
  // the controls created without one are freed with the box.
  auto* grid = new QGridLayout(this);
  robots_ = new QCheckBox(qs(kObeyRobots));
  robots_->setObjectName(kRobots);
  grid->addWidget(robots_, 0, 0, 1, 2);
  random_wait_ = new QCheckBox(qs(kRandomWaitLabel));
  random_wait_->setObjectName(kRandomWait);
  grid->addWidget(random_wait_, 0, 2, 1, 2);

  user_agent_ = new QLineEdit;
  user_agent_->setObjectName(kUserAgent);
  // This counts UTF-16 units while the message speaks of bytes: 300 Chinese characters fit here
  // but take 900 bytes in UTF-8. The text is therefore checked again in read_options.
  user_agent_->setMaxLength(512);
  grid->addWidget(new QLabel(qs(kUserAgentLabel)), 1, 0);
  grid->addWidget(user_agent_, 1, 1, 1, 3);

  per_host_ = new QSpinBox;
  per_host_->setObjectName(kPerHost);
  per_host_->setRange(1, kMaxConnectionsPerHost);
  grid->addWidget(new QLabel(qs(kPerHostLabel)), 2, 0);
  grid->addWidget(per_host_, 2, 1);
  wait_ = new QLineEdit;
  wait_->setObjectName(kWait);
  wait_->setFixedWidth(64);
  grid->addWidget(new QLabel(qs(kWaitLabel)), 2, 2);
  grid->addWidget(wait_, 2, 3);

  tries_ = new QSpinBox;
  tries_->setObjectName(kTries);
  // Zero stands for no limit on the tries, as the label says; the connections and the time-out
  // start at 1.
  tries_->setRange(0, kMaxTries);
  grid->addWidget(new QLabel(qs(kTriesLabel)), 3, 0);
  grid->addWidget(tries_, 3, 1);
  timeout_ = new QSpinBox;
  timeout_->setObjectName(kTimeout);
  timeout_->setRange(1, kMaxIdleTimeoutSeconds);
  grid->addWidget(new QLabel(qs(kTimeoutLabel)), 3, 2);
  grid->addWidget(timeout_, 3, 3);

  limit_rate_ = new QLineEdit;
  limit_rate_->setObjectName(kLimitRate);
  limit_rate_->setFixedWidth(96);
  grid->addWidget(new QLabel(qs(kLimitRateLabel)), 4, 0, 1, 3);
  grid->addWidget(limit_rate_, 4, 3);
}

void NetworkBox::show_options(const NetworkOptions& o) {
  robots_->setChecked(o.robots);
  user_agent_->setText(QString::fromStdString(o.user_agent));
  per_host_->setValue(o.connections_per_host);
  wait_->setText(QString::fromStdString(seconds_text(o.wait_seconds)));
  random_wait_->setChecked(o.random_wait);
  limit_rate_->setText(QString::fromStdString(rate_text(o.limit_rate)));
  tries_->setValue(o.tries);
  // The spin box would turn a stored 0 into 1 second, so a value that is not positive shows the
  // default instead. Reading the controls back then yields that default.
  timeout_->setValue(o.idle_timeout_seconds > 0 ? o.idle_timeout_seconds : kDefaultIdleTimeoutSeconds);
}

bool NetworkBox::read_options(NetworkOptions& options, QString& message) const {
  // Starting from the caller's values keeps the fields that have no control here.
  NetworkOptions o = options;
  o.robots = robots_->isChecked();
  o.user_agent = user_agent_->text().trimmed().toStdString();
  if (!is_usable_user_agent(o.user_agent)) {
    message = qs(kBadAgent);
    return false;
  }
  o.connections_per_host = per_host_->value();
  const auto wait = parse_seconds(wait_->text().trimmed().toStdString(), kMaxWaitSeconds);
  if (!wait) {
    message = qs(kBadWait);
    return false;
  }
  o.wait_seconds = *wait;
  o.random_wait = random_wait_->isChecked();
  const auto rate = parse_rate(limit_rate_->text().trimmed().toStdString());
  if (!rate) {
    message = qs(kBadRate);
    return false;
  }
  o.limit_rate = *rate;
  o.tries = tries_->value();
  o.idle_timeout_seconds = timeout_->value();
  // Assigned only after the last check, so a refusal leaves the caller's options as they were,
  // even when earlier fields were already read.
  options = o;
  return true;
}

}  // namespace pagehaul
