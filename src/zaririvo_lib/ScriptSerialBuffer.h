// The script class "serialbuffer": a script's own serial buffer, and handles for handing buffers over.
#pragma once
#include "zaririvo_lib/ScriptValue.h"

#include <memory>

namespace km {
class csb;
class _string;
} // namespace km

// A script value owning a csb (none before "alloc"), with typed writes and reads at its cursor.
// Buffers reach scripts by value or by handle, never by address: "sb = other" copies another
// serialbuffer, "sb = h" copies the buffer registered under the live handle h, any other number
// is refused.
class CScriptSerialBuffer : public CScriptValue
{
public:
    // The longest text "rString" takes in one call.
    static constexpr int32_t MAX_TEXT_READ = 16384;

    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // Registers "alloc" ... "rString"; stops at the first refusal.
    static bool registerMembers(CScriptFunctionTable& functions);
    ~CScriptSerialBuffer() override;

    // 1 with a buffer, 0 without.
    int32_t getValue() const override;
    // 0 drops the buffer; a live handle copies the registered buffer; other numbers raise an error.
    bool setValue(int32_t value) override;
    const char* getClassName() const override { return "serialbuffer"; }
    bool assignFrom(CScriptValue* source) override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    // The buffer, or null before "alloc"; the network's script functions read it.
    km::csb* getBuffer() const { return m_buffer.get(); }
    // A new buffer of n bytes (growth step n, cursor 0, zero-filled); a negative size raises.
    bool alloc(int32_t n);
    // Copies the other buffer's whole capacity, cursor at the start, growth step = capacity.
    void copyFrom(const km::csb& other);
    void drop();

    bool seek(int32_t pos);
    int32_t length() const;
    void writeLong(int32_t value);
    void writeShort(int16_t value);
    void writeByte(int8_t value);
    // Exactly len bytes (at least 1): the text cut or padded with zero bytes.
    bool writeString(const char* text, int32_t len);
    // Reads that pass the capacity raise the buffer's error and answer false.
    bool readLong(int32_t& value);
    bool readShort(int16_t& value);
    bool readByte(uint8_t& value);
    // len bytes (1 to MAX_TEXT_READ) from the cursor; the text is what stands before the last of
    // them (and before any zero byte).
    bool readString(int32_t len, km::_string& text);

private:
    std::unique_ptr<km::csb> m_buffer;
};

// Registers a buffer under a number for as long as the handle lives, so that a script line can
// take a copy of it with "sb = <number>". Handles are never reused while the program runs.
class CScriptSerialBufferHandle
{
public:
    explicit CScriptSerialBufferHandle(const km::csb& buffer);
    ~CScriptSerialBufferHandle();
    CScriptSerialBufferHandle(const CScriptSerialBufferHandle&) = delete;
    CScriptSerialBufferHandle& operator=(const CScriptSerialBufferHandle&) = delete;

    int32_t get() const { return m_handle; }
    // The buffer registered under the number, or null.
    static const km::csb* find(int32_t handle);

private:
    int32_t m_handle;
};
