# SPDX-License-Identifier: BSD-2-Clause-Patent
# Runs one scenario on both kinds of image, every event traced with the
# register accesses, and fails unless the two traces and exit statuses are
# the same, byte for byte.
#   cmake -DECSIM=... -DHOST_IMAGE=... -DSHIPPED_IMAGE=... -DSCENARIO=... -DOUT=DIR
#         -P SameTrace.cmake
get_filename_component(name ${SCENARIO} NAME_WE)
file(MAKE_DIRECTORY ${OUT})
set(image_host ${HOST_IMAGE})
set(image_shipped ${SHIPPED_IMAGE})
foreach(kind host shipped)
  set(trace_${kind} ${OUT}/${name}.${kind}.jsonl)
  execute_process(
    COMMAND ${ECSIM} run --quiet --mmio --trace ${trace_${kind}} --image ${image_${kind}} ${SCENARIO}
    RESULT_VARIABLE status_${kind} ERROR_VARIABLE errors_${kind})
endforeach()
if(NOT status_host STREQUAL status_shipped)
  message(FATAL_ERROR "${name}: exit status ${status_host} on the host image, ${status_shipped} "
                      "on the shipped image\n${errors_shipped}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${trace_host} ${trace_shipped}
                RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff ${trace_host} ${trace_shipped} OUTPUT_VARIABLE difference)
  string(SUBSTRING "${difference}" 0 3000 difference)
  message(FATAL_ERROR "${name}: the traces differ (kept in ${OUT}):\n${difference}")
endif()
file(REMOVE ${trace_host} ${trace_shipped})
