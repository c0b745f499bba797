# The CAD link's include rules, checked once every folder is read (sheetsmith_refuse_includes).

# The headers of the services, which reach the CAD through the backend set at start.
set(SHEETSMITH_LINK_SERVICE_HEADERS cadlink/CadLink.h cadexchange/CadRasters.h cadexchange/CadReloadRaster.h
    cadexchange/CadRasterFormats.h cadexchange/PickCadEntity.h)

# sheetsmith_check_link_rules()
#   The raster and element routes sit below the services: they call the link core, never a service.
function(sheetsmith_check_link_rules)
    sheetsmith_refuse_includes("a route calls the link core only, never a service"
        LIBRARIES cadexchange_rasters cadexchange_element_routes
        HEADERS ${SHEETSMITH_LINK_SERVICE_HEADERS})
endfunction()
