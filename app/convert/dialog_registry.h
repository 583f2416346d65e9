// The back ends call the dialog with a 32-bit user value (the engine) or
// with none (libtessaly.so): this process-wide table turns that back into
// the dialog. There is one conversion dialog per program.
#pragma once
#include <atomic>
#include <cstdint>

class TfrmConvert;

namespace kavelo::convert {

struct ConvertDialogs {
    static constexpr int32_t kUserValue = 1;  // the dialog's user value for the engine
    std::atomic<TfrmConvert*> dialog{nullptr};

    void registerDialog(TfrmConvert* d) { dialog.store(d); }
    void unregisterDialog(TfrmConvert* d) {
        TfrmConvert* expected = d;
        dialog.compare_exchange_strong(expected, nullptr);
    }
    TfrmConvert* find(int32_t userValue) const {
        return userValue == kUserValue ? dialog.load() : nullptr;
    }
};

ConvertDialogs& convertDialogs();

}  // namespace kavelo::convert
