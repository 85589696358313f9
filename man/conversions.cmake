# What the manual pages of EOLPLUS and EOLMINUS do not share, in English and Polish: everything
# else of the two stands once, in man/conversion.1.in and man/pl/conversion.1.in.
# conversion_page_values(PROGRAM LANGUAGE) sets the EOLKIT_PAGE_* values that the page of that
# program in that language (en or pl) takes.
macro(conversion_page_values program language)
  set(EOLKIT_PAGE_PROGRAM ${program})
  string(TOUPPER ${program} EOLKIT_PAGE_TITLE)
  if(${program} STREQUAL eolplus)
    set(EOLKIT_PAGE_PATTERN_WIDTH 255)
    set(EOLKIT_PAGE_OTHER eolminus)
    set(EOLKIT_PAGE_PEER unix2dos)
    set(EOLKIT_PAGE_CAVEAT "")
    if(${language} STREQUAL en)
      set(EOLKIT_PAGE_SUMMARY "convert text files in place from LF to CR LF line endings")
      set(EOLKIT_PAGE_CONVERSION "from UNIX line endings (LF) to MS\\-DOS line endings (CR LF), in place.
Every LF that does not follow a CR is written as CR LF; every other byte is copied unchanged,
so a file that is already in MS\\-DOS form comes out byte for byte the same.")
    else()
      set(EOLKIT_PAGE_SUMMARY "zamienia w miejscu końce wierszy plików tekstowych z LF na CR LF")
      set(EOLKIT_PAGE_CONVERSION "z uniksowych końców wierszy (LF) na końce wierszy MS\\-DOS (CR LF).
Każdy znak LF, przed którym nie stoi CR, zostaje zapisany jako CR LF; każdy inny bajt jest
kopiowany bez zmian, więc plik, który już ma postać MS\\-DOS, wychodzi bajt w bajt taki sam.")
    endif()
  else()
    set(EOLKIT_PAGE_PATTERN_WIDTH 127)
    set(EOLKIT_PAGE_OTHER eolplus)
    set(EOLKIT_PAGE_PEER dos2unix)
    if(${language} STREQUAL en)
      set(EOLKIT_PAGE_SUMMARY "convert text files in place from CR LF to LF line endings by removing every CR")
      set(EOLKIT_PAGE_CONVERSION "from MS\\-DOS line endings (CR LF) to UNIX line endings (LF), in place, by removing every CR
byte wherever it stands; every other byte is copied unchanged.
A file without a CR comes out byte for byte the same.")
      set(EOLKIT_PAGE_CAVEAT "Every CR is removed, also one that ends a line on its own: a file with old Macintosh line
endings (CR only) loses all its line breaks.
.PP
")
    else()
      set(EOLKIT_PAGE_SUMMARY "zamienia w miejscu końce wierszy plików tekstowych z CR LF na LF, usuwając każdy CR")
      set(EOLKIT_PAGE_CONVERSION "z końców wierszy MS\\-DOS (CR LF) na uniksowe końce wierszy (LF), usuwając każdy bajt CR,
gdziekolwiek stoi; każdy inny bajt jest kopiowany bez zmian.
Plik bez znaku CR wychodzi bajt w bajt taki sam.")
      set(EOLKIT_PAGE_CAVEAT "Program usuwa każdy znak CR, także taki, który sam kończy wiersz: plik ze starymi końcami
wierszy Macintosha (sam CR) traci wszystkie podziały wierszy.
.PP
")
    endif()
  endif()
endmacro()
