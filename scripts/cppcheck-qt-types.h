// Forced into every file cppcheck reads (it does not parse the Qt headers):
// Qt's 64-bit integer names, which its Qt library file leaves undefined, so
// printf checks see the real types.
typedef long long qlonglong;
typedef unsigned long long qulonglong;
typedef long long qint64;
typedef unsigned long long quint64;
