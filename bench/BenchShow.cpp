/*
 * Builds the show on the memory backend with its own window and steps it frame by frame on virtual
 * time; any tried set-up is torn down.
 */
#include "bench/BenchShow.h"

#include "app/Shell.h"
#include "quillon_resources.h"

namespace bench {

BenchShow::BenchShow(audio::Streaming streaming)
    : platform(platform::memory::CreateMemoryPlatform(quillon_resources_table())),
      window(app::OpenShowWindow(platform->Services().windows)), show(streaming) {}

BenchShow::~BenchShow() {
    if (setUp) {
        show.TearDown();
    }
}

bool BenchShow::SetUp(bool sound) {
    setUp = true;  // a failed set-up is torn down too
    return show.SetUp(app::ShowContext{platform->Services(), window, false, sound}, failure);
}

void BenchShow::Frame() {
    // The clock moves first, so each frame sees a later time.
    platform->Clock().Advance(app::framePeriod);
    show.RunFrame();
}

}  // namespace bench
