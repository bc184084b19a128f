# Fuzz targets of the interface text: translation catalogues, display text,
# search folding and the layout of any string the interface may show.
quillery_fuzz_target(interface_strings DEPS quillery::i18n quillery::ui_support)
quillery_fuzz_target(interface_layout DEPS quillery::gui_text)
