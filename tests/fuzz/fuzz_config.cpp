// Feeds arbitrary bytes to the reader of the shared configuration file.

#include "ConfigFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const ConfigFile::Result result = ConfigFile::parse(bytes);
    // Entries come only from a well-formed document with the right root.
    if ((!result.wellFormed && result.rooted) || (!result.rooted && !result.entries.isEmpty()))
        std::abort();
    return 0;
}
