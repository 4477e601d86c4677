/*
 * Runs fontconfig's FcInit on a thread from construction and joins it on destruction.
 */
#include "startup/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace vantrel {

FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
    m_thread.join();
}

} // namespace vantrel
