# Read by ctest after the discovered tests are defined: the tests that take
# longest, longest first, start ahead of the rest (see tests/CMakeLists.txt).
set(gazette_long_tests
  "DownloadBounds.AnXmodemTransferNobodyReceivesEndsAfterTheStatedStall"
  "Output/CarrierLossSweep.EveryDropEndsTheCallThroughCarrierLossWithAValidDropFile/WrittenPieceByPiece"
  "Output/CarrierLossSweep.EveryDropEndsTheCallThroughCarrierLossWithAValidDropFile/Held"
  "LogRotation.TheSnippetRenamesTheLogsWhileNodesRunAndNoLineIsLost")
set(gazette_cost 900)
foreach(name IN LISTS gazette_long_tests)
  set_tests_properties("${name}" PROPERTIES COST ${gazette_cost})
  math(EXPR gazette_cost "${gazette_cost} - 100")
endforeach()
