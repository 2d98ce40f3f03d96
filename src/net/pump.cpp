#include "net/pump.h"

#include "net/name_lookup.h"
#include "net/net_session.h"

namespace orvine {

void SetPumpCallback(PumpCallback pump) {
  NetSession::Current().pump = std::move(pump);
}

bool PumpMessage() {
  const PumpCallback& pump = NetSession::Current().pump;
  if (pump) return pump();
  return DeliverFinishedLookups() > 0;
}

}  // namespace orvine
