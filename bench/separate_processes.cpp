/*
 * Starts a simulator process for each set of options, flashes all their ports in one updater run,
 * then stops them and adds up their CPU time.
 */
#include "measurements.h"

#include <memory>

SeparateRun FlashSeparateUnits(const std::filesystem::path& image, int units,
                               const std::vector<std::string>& simOptions) {
    return FlashSeparateUnits(image, std::vector<std::vector<std::string>>(units, simOptions));
}

SeparateRun FlashSeparateUnits(const std::filesystem::path& image,
                               const std::vector<std::vector<std::string>>& unitOptions) {
    SeparateRun run;
    // SimProcess cannot be copied, so the vector holds pointers.
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::string> args = {"flash"};
    for (const std::vector<std::string>& options : unitOptions) {
        sims.push_back(std::make_unique<SimProcess>(options));
        args.insert(args.end(), {"--port", sims.back()->DevicePath()});
        run.ports.push_back(sims.back()->DevicePath());
    }
    args.push_back(image.string());
    run.updater = RunUpdaterMeasured(args);
    // Stopped only after the updater has returned, because the units must answer until then.
    for (const auto& sim : sims) {
        run.unitsCpu += sim->Stop();
    }
    return run;
}
