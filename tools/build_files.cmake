# Files the program carries beside its executable, made at build time.

# The help file KURVAN.HLP, compiled from the German help texts.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/KURVAN.HLP
  COMMAND helpc ${CMAKE_SOURCE_DIR}/data/hilfe.txt ${CMAKE_BINARY_DIR}/KURVAN.HLP
  DEPENDS helpc ${CMAKE_SOURCE_DIR}/data/hilfe.txt
  COMMENT "Compiling the help texts into KURVAN.HLP")
add_custom_target(help_file ALL DEPENDS ${CMAKE_BINARY_DIR}/KURVAN.HLP)
