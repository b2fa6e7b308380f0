# Targets whose sources each keep file-local helpers or fixtures of the same
# name (a `Side`, a `Rig`, a `defaultDeps`) and so cannot share a batch; they
# compile source by source. A target leaves the list once those are shared or
# renamed.
set(KANDRO_NO_UNITY_TARGETS
  app_chat_detail_test
  app_encryption_link_test
  app_media_view_test
  notes_player_test
  app_media_files_test
  app_media_prep_test
  app_client_wrapper_test
  app_diagnostics_media_test
  app_client_callbacks_test
  app_client_keychain_test
  app_platform_keychain_test
  client_groups_test
  client_call_integration_test
  mobile_identity_test
  call_quality_receive_test
)

function(kandro_unity_exclusions_apply)
  foreach(target IN LISTS KANDRO_NO_UNITY_TARGETS)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
