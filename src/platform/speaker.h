// The PC speaker and short waits. A tone becomes at most one terminal bell; delays
// really wait (and show the screen first, so that animations are visible).
#pragma once

namespace kurvan::platform {

void SpeakerOn(unsigned hz);
void SpeakerOff();
void WaitMs(unsigned ms);
// Tests switch waiting off so that animations cost no time.
void SetWaitsEnabled(bool enabled);

}  // namespace kurvan::platform
