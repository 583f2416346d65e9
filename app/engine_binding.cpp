/*
 * Opens both engine libraries and keeps their entry points as function pointers in one shared
 * Binding. EngineBinding has to run before the other functions are of use, since they forward to
 * those pointers. While a pointer is null, its wrapper returns null or false, or does nothing.
 */
#include "engine_binding.h"

#include <dlfcn.h>

#include "program_folder.h"

namespace plovex {
namespace {

using MorvaneFactory = MorvaneEngine* (*)();
using TessalyFactory = Tessaly* (*)();
using DiscEntry = bool (*)(const MorvaneDiscJob*, MorvaneProgressCallback, MorvaneDiscStageCallback,
                           int32_t);
using SinkSetter = void (*)(MorvaneMessageSink);
using DiagnosticsSetter = void (*)(bool);

// The bound modules and factories: set once at start-up, never unloaded.
struct Binding {
    void* morvaneModule = nullptr;
    void* tessalyModule = nullptr;
    MorvaneFactory newMorvane = nullptr;
    MorvaneFactory newSharedMorvane = nullptr;
    TessalyFactory newTessaly = nullptr;
    DiscEntry makeDisc = nullptr;  // optional
    SinkSetter setMessageSink = nullptr;  // optional entries
    DiagnosticsSetter setDiagnostics = nullptr;
};

Binding& Bound() {
    static Binding binding;
    return binding;
}

void* Load(const char* name) {
    // RTLD_NOW resolves undefined symbols during loading, so a library with unmet functions fails
    // here and not in the middle of a conversion.
    return ::dlopen(InProgramFolder(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <typename F>
F Symbol(void* module, const char* name) {
    // The cast checks nothing: F must match the library's real signature. A missing symbol comes
    // back as null.
    return reinterpret_cast<F>(::dlsym(module, name));
}

}  // namespace

bool EngineBinding() {
    Binding& b = Bound();
    b.morvaneModule = Load("libmorvane.so");
    b.tessalyModule = Load("libtessaly.so");
    if (!b.morvaneModule || !b.tessalyModule) return false;
    b.newMorvane = Symbol<MorvaneFactory>(b.morvaneModule, "NEW_MORVANE");
    b.newSharedMorvane = Symbol<MorvaneFactory>(b.morvaneModule, "NEW_00_MORVANE");
    if (!b.newMorvane || !b.newSharedMorvane) return false;
    // This entry and the next two may be missing without failing start-up; their wrappers test for
    // null.
    b.makeDisc = Symbol<DiscEntry>(b.morvaneModule, "MORVANE_MAKE_DISC");
    b.setMessageSink = Symbol<SinkSetter>(b.morvaneModule, "MORVANE_SET_MESSAGE_SINK");
    b.setDiagnostics = Symbol<DiagnosticsSetter>(b.morvaneModule, "MORVANE_SET_DIAGNOSTICS");
    b.newTessaly = Symbol<TessalyFactory>(b.tessalyModule, "NEW_TESSALY");
    return b.newTessaly != nullptr;
}

MorvaneEngine* NEW_MORVANE() { return Bound().newMorvane ? Bound().newMorvane() : nullptr; }

void ListenToEngine(MorvaneMessageSink sink) {
    if (!Bound().setMessageSink || !Bound().setDiagnostics) return;
    // Tracing is switched off before the sink is installed, so none of it reaches the sink.
    Bound().setDiagnostics(false);
    Bound().setMessageSink(sink);
}

Tessaly* NEW_TESSALY() { return Bound().newTessaly ? Bound().newTessaly() : nullptr; }

bool MORVANE_MAKE_DISC(const MorvaneDiscJob* job, MorvaneProgressCallback progress,
                       MorvaneDiscStageCallback stage, int32_t userValue) {
    // A missing entry and a refused job both give false, so callers cannot tell them apart.
    return Bound().makeDisc && Bound().makeDisc(job, progress, stage, userValue);
}

}  // namespace plovex
