# Sourced by every script that runs Wine. Wine writes a Windows file name to the Unix file
# system in the character set of the Unix locale, and the POSIX locale has no way to write a
# name outside ASCII ("测试"). C.UTF-8, which every Debian has, writes every name, whatever the
# caller's locale; under it the prefix's ANSI code page stays 1252 and the OEM one 437.
export LC_ALL=C.UTF-8
unset LANGUAGE
