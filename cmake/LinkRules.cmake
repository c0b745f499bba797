# The CAD link's include rules, checked once every folder is read (sheetsmith_refuse_includes).

# sheetsmith_check_link_rules()
#   A raster route of a CAD family calls the link core, never a service of the exchange above it. The
#   shared reload flow still runs over the services.
function(sheetsmith_check_link_rules)
    sheetsmith_refuse_includes("a route calls the link core only, never a service"
        LIBRARIES cadexchange_rasters
        HEADERS cadexchange/CadRasters.h cadexchange/CadReloadRaster.h cadexchange/CadRasterFormats.h
            cadexchange/PickCadEntity.h
        EXCEPT cadexchange/rasters/Reload.cpp)
endfunction()
