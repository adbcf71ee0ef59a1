# Files the program carries beside its executable, made at build time.

# The help file KURVAN.HLP, compiled from the German help texts.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/KURVAN.HLP
  COMMAND helpc ${CMAKE_SOURCE_DIR}/data/hilfe.txt ${CMAKE_BINARY_DIR}/KURVAN.HLP
  DEPENDS helpc ${CMAKE_SOURCE_DIR}/data/hilfe.txt
  COMMENT "Compiling the help texts into KURVAN.HLP")
add_custom_target(help_file ALL DEPENDS ${CMAKE_BINARY_DIR}/KURVAN.HLP)

# The stroked font the charts write with, made from the Hershey simplex font and linked
# into the program; LITT.CHR beside it is the same font as a file.
find_file(HERSHEY_SIMPLEX futural.jhf PATHS /usr/share/hershey-fonts REQUIRED NO_DEFAULT_PATH)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/littfont_data.cpp ${CMAKE_BINARY_DIR}/LITT.CHR
  COMMAND littfont ${HERSHEY_SIMPLEX} ${CMAKE_BINARY_DIR}/littfont_data.cpp ${CMAKE_BINARY_DIR}/LITT.CHR
  DEPENDS littfont ${HERSHEY_SIMPLEX}
  COMMENT "Making the chart font LITT from the Hershey simplex font")
target_sources(kurvan_charts PRIVATE ${CMAKE_BINARY_DIR}/littfont_data.cpp)
