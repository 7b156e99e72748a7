#pragma once
// The network part of the settings dialog ("网络"): robots.txt, the
// User-Agent, connections per host, the wait between requests, the rate limit,
// the tries and the time-out, as network.ini keeps them. GUI thread only.
#include <QGroupBox>

#include "engine/network_options.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace pagehaul {

class NetworkBox : public QGroupBox {
  Q_OBJECT
 public:
  // Object names of the controls, for tests and screenshots.
  static constexpr const char* kRobots = "network_robots";
  static constexpr const char* kUserAgent = "network_user_agent";
  static constexpr const char* kPerHost = "network_per_host";
  static constexpr const char* kWait = "network_wait";
  static constexpr const char* kRandomWait = "network_random_wait";
  static constexpr const char* kLimitRate = "network_limit_rate";
  static constexpr const char* kTries = "network_tries";
  static constexpr const char* kTimeout = "network_timeout";

  explicit NetworkBox(QWidget* parent = nullptr);
  void show_options(const NetworkOptions& options);
  // The stored keys from the controls on top of options; false with the message
  // for the first value that cannot be used (nothing is changed then).
  bool read_options(NetworkOptions& options, QString& message) const;

 private:
  QCheckBox* robots_ = nullptr;
  QLineEdit* user_agent_ = nullptr;
  QSpinBox* per_host_ = nullptr;
  QLineEdit* wait_ = nullptr;
  QCheckBox* random_wait_ = nullptr;
  QLineEdit* limit_rate_ = nullptr;
  QSpinBox* tries_ = nullptr;
  QSpinBox* timeout_ = nullptr;
};

}  // namespace pagehaul
