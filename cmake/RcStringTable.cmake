# Writes a resource script holding string 1 of the string table, the scroller text, read from
# INPUT without the line ends that close it, into OUTPUT. Run at build time by app/win32.
#   cmake -DINPUT=scrolltext.txt -DOUTPUT=quillon_text.rc -P cmake/RcStringTable.cmake
file(READ "${INPUT}" text)
string(REGEX REPLACE "[\r\n]+$" "" text "${text}")
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\"\"" text "${text}")
file(WRITE "${OUTPUT}.part"
"// Generated from ${INPUT} by cmake/RcStringTable.cmake.
STRINGTABLE
BEGIN
    1, \"${text}\"
END
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
