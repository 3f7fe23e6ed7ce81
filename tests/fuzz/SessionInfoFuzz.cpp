// Fuzz target: a session record from a peer or a saved game, read by the "session" script value.
// A refused input (fewer than 160 bytes) leaves the value as it was; a taken one reads exactly 160
// bytes, its texts end inside their fields, and it saves back to the bytes it read apart from the
// text bytes behind a forced end.
#include "FuzzTarget.h"
#include "gamescript/ScriptVarSession.h"
#include "gamescript/SessionInfoRecord.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

std::vector<uint8_t> Bytes(const SessionInfoRecord& record)
{
    std::vector<uint8_t> out(kSessionInfoRecordSize);
    WriteSessionInfo(record, out.data());
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    SessionInfoRecord hosted = InitialSessionInfo();
    std::strcpy(hosted.strSessionName, "demo");
    std::strcpy(hosted.strHostIP, "192.168.0.7");
    hosted.lUIDSession = 3;
    hosted.lPortNo = static_cast<int16_t>(40123);
    hosted.lConnectedClients = 2;
    hosted.lMaxClients = 4;
    hosted.lVersion = 17;
    for (const SessionInfoRecord& record : {InitialSessionInfo(), hosted}) {
        CScriptVarSession value;
        value.record() = record;
        km::_datastream saved(256);
        KM_FUZZ_CHECK(value.save(saved));
        seeds.emplace_back(reinterpret_cast<const char*>(saved.getBuffer()),
                           static_cast<size_t>(saved.getPos()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    CScriptVarSession value;
    std::strcpy(value.record().strSessionName, "before");
    const std::vector<uint8_t> before = Bytes(value.record());
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!value.load(in)) {
        KM_FUZZ_CHECK(size < kSessionInfoRecordSize);
        KM_FUZZ_CHECK(in.getPos() == 0);
        KM_FUZZ_CHECK(Bytes(value.record()) == before);
        return 0;
    }
    KM_FUZZ_CHECK(in.getPos() == static_cast<int32_t>(kSessionInfoRecordSize));
    const SessionInfoRecord& record = value.record();
    KM_FUZZ_CHECK(std::memchr(record.strSessionName, 0, sizeof record.strSessionName) != nullptr);
    KM_FUZZ_CHECK(std::memchr(record.strHostIP, 0, sizeof record.strHostIP) != nullptr);
    // Everything but the last byte of each text field comes back as it was read.
    std::vector<uint8_t> expected(data, data + kSessionInfoRecordSize);
    expected[kSessionInfoNameSize - 1] = 0;
    expected[2 * kSessionInfoBlockSize + kSessionInfoHostSize - 1] = 0;
    km::_datastream again(256);
    KM_FUZZ_CHECK(value.save(again));
    KM_FUZZ_CHECK(again.getPos() == static_cast<int32_t>(kSessionInfoRecordSize));
    KM_FUZZ_CHECK(std::memcmp(again.getBuffer(), expected.data(), expected.size()) == 0);
    // A copy made by "=" carries the same record.
    CScriptVarSession copy;
    KM_FUZZ_CHECK(copy.assignFrom(&value));
    KM_FUZZ_CHECK(Bytes(copy.record()) == Bytes(record));
    return 0;
}
