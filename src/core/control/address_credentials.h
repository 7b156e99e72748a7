#pragma once
// A user name and password written into an address ("http://user:secret@host/")
// must never become a folder name, a log line, a history entry or a record: the
// session keeps the address without them.
#include <string>
#include <string_view>

namespace pagehaul {

// The address without the "user[:password]@" part of its authority; unchanged
// when it has none.
std::string without_credentials(std::string_view address);

}  // namespace pagehaul
