// Conversion of a stored value into a section's own element type: integers keep their low bits,
// reals are truncated toward zero (through a 64-bit integer for bytes, a 32-bit int otherwise),
// texts are read with the C library's decimal or real reading.
#pragma once

#include <cmath>
#include <cstdint>

#include "zel/structure/core_value_types.h"

namespace CacheUtilCore {

// Truncation toward zero; NaN reads as 0 and magnitudes beyond the range saturate.
inline std::int64_t truncateToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(v);
}

inline std::int32_t truncateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

inline void convertValue(unsigned char in, unsigned char& out) { out = in; }
inline void convertValue(short in, unsigned char& out) { out = static_cast<unsigned char>(in); }
inline void convertValue(int in, unsigned char& out) { out = static_cast<unsigned char>(in); }
inline void convertValue(double in, unsigned char& out) { out = static_cast<unsigned char>(truncateToInt64(in)); }
inline void convertValue(const char* in, unsigned char& out) {
    out = static_cast<unsigned char>(in ? convertInteger(in) : 0);
}

inline void convertValue(unsigned char in, short& out) { out = in; }
inline void convertValue(short in, short& out) { out = in; }
inline void convertValue(int in, short& out) { out = static_cast<short>(static_cast<unsigned short>(in)); }
inline void convertValue(double in, short& out) {
    out = static_cast<short>(static_cast<unsigned short>(truncateToInt32(in)));
}
inline void convertValue(const char* in, short& out) {
    out = static_cast<short>(static_cast<unsigned short>(in ? convertInteger(in) : 0));
}

inline void convertValue(unsigned char in, int& out) { out = in; }
inline void convertValue(short in, int& out) { out = in; }
inline void convertValue(int in, int& out) { out = in; }
inline void convertValue(double in, int& out) { out = truncateToInt32(in); }
inline void convertValue(const char* in, int& out) { out = in ? convertInteger(in) : 0; }

inline void convertValue(unsigned char in, double& out) { out = in; }
inline void convertValue(short in, double& out) { out = in; }
inline void convertValue(int in, double& out) { out = in; }
inline void convertValue(double in, double& out) { out = in; }
inline void convertValue(const char* in, double& out) { out = in ? convertDouble(in) : 0.0; }

// The union member of an element type.
inline unsigned char& unionMember(CoreCacheUnionType& u, unsigned char*) { return u.byteValue; }
inline short& unionMember(CoreCacheUnionType& u, short*) { return u.shortValue; }
inline int& unionMember(CoreCacheUnionType& u, int*) { return u.intValue; }
inline double& unionMember(CoreCacheUnionType& u, double*) { return u.doubleValue; }
inline char*& unionMember(CoreCacheUnionType& u, char**) { return u.stringValue; }

template <class T>
T& unionValue(CoreCacheUnionType& u) {
    return unionMember(u, static_cast<T*>(nullptr));
}

}  // namespace CacheUtilCore
