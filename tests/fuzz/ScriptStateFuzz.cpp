// Fuzz target: saved script states loaded into a context compiled from the same sources. A
// refused state leaves no threads; a taken one saves again and runs on for a bounded number of
// slices.
#include "ScriptSupport.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <string>

namespace {

const char* const kSource = R"(int shared;
string text;
int values[];
keyvalue map;
dimarray grid;

function worker(int id)
{
    lock (1)
    {
        shared = shared + id;
        thread::sleep(10);
    }
    values.size = values.size + 1;
    values[values.size - 1] = id;
}

function main()
{
    shared = 100;
    text = "abc";
    map.set(5, 1);
    grid.init(4, 3);
    grid.setValue(21, 2, 1);
    thread::create(@worker(1), "w1");
    thread::create(@worker(2), "w2");
    while (shared < 1000)
    {
        text.append("x");
        shared = shared + 1;
        thread::sleep(5);
    }
}
)";

// A context compiled from the state script, which the world writes once (the saved state names
// the file's write time, so it must not change between saving and loading).
bool Compile(CScriptContext& context)
{
    static const bool written = [] {
        kmfuzz::Write("state.script", reinterpret_cast<const uint8_t*>(kSource), std::strlen(kSource));
        return true;
    }();
    (void)written;
    return context.loadScriptFile("state.script") && context.compile();
}

std::string Saved(int slices)
{
    CScriptContext context(0);
    if (!Compile(context))
        KmFuzzFail(__FILE__, __LINE__, context.get());
    KM_FUZZ_CHECK(context.start("main", CScriptContext::RUNSTATE_RUN));
    kmfuzz::RunSlices(context, slices);
    km::_datastream stream(256);
    KM_FUZZ_CHECK(context.save(stream));
    return std::string(reinterpret_cast<const char*>(stream.getBuffer()), static_cast<size_t>(stream.getPos()));
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::ScriptWorld();
    seeds.push_back(Saved(0));
    seeds.push_back(Saved(1));
    seeds.push_back(Saved(3));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    kmfuzz::ScriptWorld();
    CScriptContext context(0);
    KM_FUZZ_CHECK(Compile(context));
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!context.load(in)) {
        KM_FUZZ_CHECK(context.threadList.getCount() == 0);
        return 0;
    }
    km::_datastream again(256);
    KM_FUZZ_CHECK(context.save(again));
    kmfuzz::RunSlices(context, 4);
    return 0;
}
