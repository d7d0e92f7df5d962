#include "platform/desktop_compositing.h"

namespace corvale::platform {

bool desktop_composites() {
    return true;
}

}  // namespace corvale::platform
