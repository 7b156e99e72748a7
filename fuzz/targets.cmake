# The fuzz targets, one file each in targets/; the libFuzzer build and the replay tests take the same list.
set(PAGEHAUL_FUZZ_TARGETS
  address
  config_ini
  history_ini
  html_references
  keyword_list
  link_queueing
  matcher
  page_plan
  page_text
  queue_reader
  search_text
  settings_kbv
  site_name
)
