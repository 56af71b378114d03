// Which of the two launcher editions this process is.
#pragma once

namespace platform {

enum class Edition { Main64, Compat32 };

// Set once by the program's entry; library code asks GetEdition().
void SetEdition(Edition edition);

// The edition set by SetEdition, Main64 until then.
Edition GetEdition();

}  // namespace platform
