# Writes the WSDL of the spyne peer's registered-user service and generates the gSOAP client from it,
# keeping the tools' banners in log files.
# -D PYTHON=... -D PEER=... -D WSDL2H=... -D SOAPCPP2=... -D TYPEMAP=... -D IMPORT=... -D OUT=...
file(MAKE_DIRECTORY ${OUT})
foreach(step
        "${PYTHON};${PEER};--wsdl;userlist;${OUT}/userlist.wsdl"
        "${WSDL2H};-t;${TYPEMAP};-o;${OUT}/userlist.h;${OUT}/userlist.wsdl"
        "${SOAPCPP2};-C;-L;-x;-j;-I${IMPORT};-d;${OUT};${OUT}/userlist.h")
    execute_process(COMMAND ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    file(APPEND ${OUT}/generate.log "${out}")
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "generating the gSOAP client failed; see ${OUT}/generate.log")
    endif()
endforeach()
