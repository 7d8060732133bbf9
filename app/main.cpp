// The application module's entry: reads the command line and shows the module's view.
#include "app/command_line_options.h"
#include "app/placeholder_view.h"
#include "engine/app_context.h"

#include <QVBoxLayout>

#include <cstdio>

using namespace tarvane;

TARVANE_APP_ENTRY(const engine::AppContext &context)
{
    if (context.version != engine::kAppContextVersion) {
        std::fprintf(stderr, "tarvane: the application module does not match this program (interface %d, expected %d)\n",
                     context.version, engine::kAppContextVersion);
        return 1;
    }
    const auto options = app::parseCommandLine(context.arguments);
    for (const QString &problem : options.problems)
        std::fprintf(stderr, "tarvane: %s\n", qUtf8Printable(problem));

    auto *layout = new QVBoxLayout(context.view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new app::PlaceholderView(context.view));
    return 0;
}
