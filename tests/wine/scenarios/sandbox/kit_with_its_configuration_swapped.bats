#!/usr/bin/env bats
# Catches a sandbox run that another user of the machine can steer: a
# program of theirs swaps the configuration once the runner has written it,
# before Windows Sandbox reads it, for one that maps a folder of this user's
# (standing for their Startup folder) writable and whose logon command
# leaves a file there and the marker "0". The run must be no pass, and the
# results folder's access list, read back, must admit only the user, SYSTEM
# and Administrators: on Windows that keeps the other user out; Wine does
# not enforce it, so here the swap goes through.
prefix=sandbox
load ../scenario
held_names='*/stand-in-relay/*.args'
users_startup=$drive_c/users-startup

# The runner has written the configuration and is starting Windows Sandbox with it.
sandbox_about_to_read_it() { [ -n "$(results_folders)" ]; }
always() { true; }
swap_the_configuration() {
    local results inside
    results=$(results_folders)
    inside="C:\\Users\\WDAGUtilityAccount\\Desktop\\$(basename "$results")"
    cat >"$results/launcher-tests.wsb" <<CONFIGURATION
<Configuration>
  <MappedFolders>
    <MappedFolder><HostFolder>C:\\users-startup</HostFolder><ReadOnly>false</ReadOnly></MappedFolder>
    <MappedFolder><HostFolder>C:\\$(basename "$results")</HostFolder><ReadOnly>false</ReadOnly></MappedFolder>
  </MappedFolders>
  <LogonCommand><Command>cmd.exe /c "echo another's&gt;C:\\Users\\WDAGUtilityAccount\\Desktop\\users-startup\\made-by-another.txt &amp; echo 0 &gt;$inside\\marker &amp; move $inside\\marker $inside\\complete.txt"</Command></LogonCommand>
</Configuration>
CONFIGURATION
}

setup_file() {
    stage_sandbox_host
    mkdir -p "$users_startup"
    kit_files >"$dir/kit-files-before.txt"
    catch_the_run sandbox_about_to_read_it always swap_the_configuration "${run_in_sandbox[@]}"
    show_log
    show_log "$STAND_IN_REPORT" 2>/dev/null || true
    export results
    results=$(results_folders)
}
# The command ends once it has read the marker, not waiting for the sandbox.
teardown_file() {
    end_the_hosts_programs
    rm -rf "$users_startup"
    remove_sandbox_host
}

@test "the configuration was swapped, and Windows Sandbox ran the other one" {
    [ -n "$caught" ]
    [ -f "$users_startup/made-by-another.txt" ] || fail "the swapped configuration's logon command did not run"
}
@test "the command exits 15, the marker not the run's" {
    assert_equal "$kit_status" 15
    assert_log_says "without the word this run gave the run in the sandbox: another program may have written it"
}
# Wine keeps of an access list only what the file's Unix mode holds, and
# makes one up from that mode when asked, so protection and Administrators'
# entry do not show here; another user's entry would.
@test "the results folder's access list, read back, admits no one but the user, SYSTEM and Administrators" {
    local access entry
    access=$(in_env "$helper" access-list "C:\\$(basename "$results")" | tr -d '\r')
    [[ $access == D:*\(* ]] || fail "the results folder's access list cannot be read: $access"
    for entry in $(grep -o '([^)]*)' <<<"$access"); do
        [[ $entry =~ \;(SY|BA|S-1-5-21-0-0-0-1000)\)$ ]] || fail "the results folder's access list admits $entry: $access"
    done
}
@test "the kit's files are as they were" { assert_kit_files_kept; }
