// The hook for assimp's failed consistency checks.
#include <stdexcept>
#include <string>

// assimp's internal consistency checks (compiled into Debian's library) end
// the process on some malformed files. This definition takes the place of
// assimp's own handler in the programs that link the import, so a failed
// check becomes an exception, which ReadFile turns into a failed read with
// this text as its reason.
namespace Assimp {
void aiAssertViolation(const char *expression, const char *file, int line) {
    throw std::runtime_error(std::string("assimp's check \"") + expression + "\" failed (" +
                             file + ", line " + std::to_string(line) + ")");
}
}  // namespace Assimp
