#pragma once
// Implemented in present/declared_type.cpp.

// The text shown before a member's, parameter's or property's name: the text the reader kept
// for a composite type (VT_PTR, VT_SAFEARRAY, VT_CARRAY, VT_USERDEFINED), else the name of
// the VARTYPE. Never null.
const char* DeclaredTypeText(unsigned varType, const char* storedText);
