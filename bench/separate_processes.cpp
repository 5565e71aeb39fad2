#include "measurements.h"

#include <memory>

SeparateRun FlashSeparateUnits(const std::filesystem::path& image, int units,
                               const std::vector<std::string>& simOptions) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::string> args = {"flash"};
    for (int i = 0; i < units; ++i) {
        sims.push_back(std::make_unique<SimProcess>(simOptions));
        args.insert(args.end(), {"--port", sims.back()->DevicePath()});
    }
    args.push_back(image.string());
    SeparateRun run;
    run.updater = RunUpdaterMeasured(args);
    for (const auto& sim : sims) {
        run.unitsCpu += sim->Stop();
    }
    return run;
}
