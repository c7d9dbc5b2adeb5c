# qm_stamp_distribution_code(<target> <code>)
# Stamps the one-character distribution code (D, E or M) into the target's program file after
# every link, with the qmstamp tool.
function(qm_stamp_distribution_code target code)
  add_dependencies(${target} qmstamp)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:qmstamp> $<TARGET_FILE:${target}> ${code}
    COMMENT "Stamping distribution code ${code} into ${target}"
    VERBATIM)
endfunction()
