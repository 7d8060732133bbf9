#pragma once

#include "app/controllers/transfer_controller.h"
#include "app/models/local_timestamp.h"
#include "app/services/device_event_channel.h"
#include "app/services/device_service.h"
#include "app/services/transfer/transfer_service.h"
#include "app/services/wpd_channel.h"
#include "engine/binary_messenger.h"
#include "tests/app/support/fake_wpd_host.h"

namespace tarvane::test {

// The application's services wired as in the program, over the real messenger, with the scripted
// phone at the host's end: what the controller-level fixtures build on.
struct ServiceRig {
    engine::MessengerLink link;
    FakeWpdHost host{link.hostEnd()};
    app::WpdChannel channel{link.appEnd()};
    app::DeviceService devices{channel};
    app::TransferService transfers{channel, app::localTimestampNow};
    app::DeviceEventChannel deviceEvents{link.appEnd()};

    // What the destination survey looks with: the runs' drives, so that what one learns of a drive the other knows.
    [[nodiscard]] app::DestinationSurvey::Tools surveyTools() { return app::DestinationSurvey::onThisComputer(transfers.drives()); }

    // The controller takes the host's device events, as the program wires it; keep the subscription no longer
    // than the controller.
    [[nodiscard]] std::unique_ptr<engine::EventSubscription> follow(app::TransferController &controller)
    {
        return deviceEvents.listen([&controller](const app::DeviceEvent &event) { controller.takeDeviceEvent(event); });
    }
};

} // namespace tarvane::test
