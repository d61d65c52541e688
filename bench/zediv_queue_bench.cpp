// One finished job through the engine's completion queue (post, installed filter that hands
// it to the delivery queue, dequeue as IJob) against a plain mutex-and-condition queue of
// pointers doing post and dequeue (the baseline). Both run on one thread, so the figures are
// the cost of the path itself, not of thread hand-over.
#include "BenchRatio.h"

#include "zediv/CTAOriginJob.h"
#include "zediv/CTASkepJobQueue.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;

void BM_EngineQueuePostFilterDequeue(benchmark::State& state) {
    auto* delivery = new CTASkepJobQueue(nullptr, "delivery", nullptr, nullptr, false, false);
    auto* completion = new CTASkepJobQueue(nullptr, "completion", nullptr, nullptr, false, false);
    completion->SetFilter([delivery](void*, CSkepJob* job) { delivery->CSkepJobQueue::PostQueuedCompletionJob(job); });
    auto* job = new CTAOriginJob(nullptr, 0, 0);
    int error = 0;
    for (auto _ : state) {
        completion->PostQueuedCompletionJob(job);
        qor::zediv::IJob* out = delivery->GetQueuedCompletionIJob(0, &error);
        benchmark::DoNotOptimize(out);
        out->Release();
    }
    job->Release();
    completion->Release();
    delivery->Release();
}
BENCHMARK(BM_EngineQueuePostFilterDequeue);

class PlainQueue {
public:
    void post(void* item) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(item);
        }
        ready_.notify_one();
    }
    void* take() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        void* item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<void*> items_;
};

void BM_PlainQueuePostDequeue(benchmark::State& state) {
    PlainQueue queue;
    int item = 0;
    for (auto _ : state) {
        queue.post(&item);
        benchmark::DoNotOptimize(queue.take());
    }
}
BENCHMARK(BM_PlainQueuePostDequeue);

}  // namespace

int main(int argc, char** argv) {
    return benchratio::runWithRatios(
        argc, argv, {{"one job through the queues", "BM_EngineQueuePostFilterDequeue", "BM_PlainQueuePostDequeue"}});
}
