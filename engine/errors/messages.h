// The numbered message table compiled into the engine.
#pragma once

#include <string_view>

namespace tav {

// The text of message `number`; empty when the table has none.
std::string_view message_text(int number);

}  // namespace tav
