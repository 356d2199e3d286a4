# Writes the about text of about.txt, its one source, in the two forms the
# programs take it in, at build time:
#   ABOUT_HEADER  a C++ header: kAboutTemplate, the text with its lines
#                 ended in "\n" and "@WINDOW_CREDIT@" where a window's
#                 credit goes (window_words.cpp);
#   ABOUT_RC      a resource-script header: QVN_ABOUT_TEXT, the text with
#                 no window credit and lines ended in CR LF, as a wide
#                 string literal for IDS_ABOUT (shell/qvn_builder.rc).
#
#   cmake -DSOURCE=about.txt -DVERSION=1.0.0 -DABOUT_HEADER=... -DABOUT_RC=... -P make_about.cmake
file(READ ${SOURCE} text)
string(REPLACE "@QVN_VERSION@" "${VERSION}" text "${text}")
string(REGEX REPLACE "\n+$" "" text "${text}")
if(NOT text MATCHES "^[ -~\n]*$")
  message(FATAL_ERROR "${SOURCE}: only printable ASCII, so that every code page shows it alike")
endif()

file(WRITE ${ABOUT_HEADER}.new "// Written by make_about.cmake from about.txt.\n#pragma once\n\nnamespace qvn {\n"
     "inline constexpr char kAboutTemplate[] = R\"about(${text})about\";\n}  // namespace qvn\n")

string(REPLACE "@WINDOW_CREDIT@" "" rc_text "${text}")
string(REPLACE "\\" "\\\\" rc_text "${rc_text}")
string(REPLACE "\"" "\"\"" rc_text "${rc_text}")
string(REPLACE "\n" "\\r\\n" rc_text "${rc_text}")
file(WRITE ${ABOUT_RC}.new "// Written by make_about.cmake from about.txt.\n#define QVN_ABOUT_TEXT L\"${rc_text}\"\n")

# Rewritten only when changed, so that nothing is rebuilt for nothing.
foreach(out IN ITEMS ${ABOUT_HEADER} ${ABOUT_RC})
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
endforeach()
