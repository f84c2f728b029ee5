/*
 * Turns a table of Python source lines into the opening of an export script. Both public functions
 * lead to build(), which walks the table once, drops the lines of the other document kind, lets
 * makeBody() write the bodies of the two make functions, and fills in the pipe name and the
 * connection time. The order of the table is the order in which Python runs it: the search paths
 * come before the import of uno, the functions before their first call, and newConnectionToOOo()
 * before the make function, which needs the desktop that this call sets. Nothing is kept between
 * calls.
 */
#include "plugins/Report/export/officescriptprelude.h"

namespace {

// Says which scripts a line goes into: Both into either kind, Odt into text documents, Xls into
// spreadsheets. Where the kinds differ inside a shared function, Odt and Xls lines stand under a
// Both header, as in mergeCells, so after the filter each kind must still be left with a complete
// function. A header without a body would stop the whole script with an indentation error before
// it even tries to connect.
enum Where { Both, Odt, Xls, WriterBody, CalcBody };

// One row of the table, one line of the script. The Python functions find the office through
// default arguments: createUnoService() calls getServiceManager() with none, so the pipe name has
// to stand in that function's own defaults and not just in those of newConnectionToOOo(). The
// service manager, the desktop and the reflection object are kept in globals after their first
// use; newConnectionToOOo() clears all three before it connects, since they belong to one
// connection.
struct Line {
    Where where;
    // Depth of the line in tabs, 0 for the top level. The texts start without indentation of their
    // own: Python 3 refuses blocks that mix tabs and spaces inconsistently, so a space at the
    // front of a text would break the script. The two body rows carry a depth as well, but
    // makeBody() sets its own.
    int tabs;
    // UTF-8 text without a line end. The raw literals hand quotes and backslashes to Python as
    // written: the \n in getContext's message is still two characters here and becomes a line
    // break when Python prints it. Null in the two body rows and nowhere else, so `where` has to
    // be looked at before the text.
    const char* text;
};

// WriterBody and CalcBody stand for the bodies of the two make functions (makeBody).
const Line kLines[] = {
    {Both, 0, R"(#!/usr/bin/env python )"},
    {Both, 0, R"(# -*- coding: utf-8 -*- )"},
    {Both, 0, R"(import sys )"},
    {Both, 0, R"(sys.path.append('/usr/lib/openoffice/basis-link/program') )"},
    {Both, 0, R"(sys.path.append('/usr/lib/libreoffice/basis-link/program') )"},
    {Both, 0, R"(sys.path.append('/usr/lib/libreoffice/program') )"},
    {Both, 0, R"(import os )"},
    {Both, 0, R"(import uno )"},
    {Both, 0, R"(import time )"},
    {Odt, 0, R"(import string )"},
    {Odt, 0, R"(import random)"},
    {Both, 0, R"()"},
    {Both, 0, R"()"},
    {Both, 0, R"(##################################################################################################################################)"},
    {Both, 0, R"()"},
    {Both, 0, R"(isNewDocument = True)"},
    {Odt, 0, R"(def aboutUnoInterface( oObject):)"},
    {Xls, 0, R"(def aboutUnoInterface( oObject):  )"},
    {Both, 1, R"(oIntrospection = createUnoService( "com.sun.star.beans.Introspection" )   )"},
    {Both, 1, R"(oObjInfo = oIntrospection.inspect( oObject ) )"},
    {Both, 1, R"(oMethods = oObjInfo.getMethods( uno.getConstantByName( "com.sun.star.beans.MethodConcept.ALL" ) ) )"},
    {Both, 1, R"(for oMethod in oMethods: )"},
    {Both, 2, R"(cMethodInterfaceName = oMethod.getDeclaringClass().getName() )"},
    {Both, 2, R"(print (cMethodInterfaceName) )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def aboutObjectProperty( oObject): )"},
    {Both, 1, R"(for property in  oObject.getPropertySetInfo().getProperties(): )"},
    {Both, 2, R"(print (property.Name) )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def getContext(oLocalResolver, cHost="localhost", cPort="%1"): )"},
    {Both, 1, R"(try: )"},
    {Both, 2, R"(oContext = oLocalResolver.resolve( "uno:pipe,name=" + cPort + ";urp;StarOffice.ComponentContext" ) )"},
    {Both, 2, R"(print ("getContext") )"},
    {Both, 1, R"(except:  )"},
    {Both, 2, R"(oContext = 0 )"},
    {Both, 2, R"(print ("\n getContext is false \n") )"},
    {Both, 2, R"(time.sleep(2) )"},
    {Both, 1, R"(return oContext  )"},
    {Both, 0, R"(goServiceManager = False  )"},
    {Both, 0, R"(def getServiceManager( cHost="localhost", cPort="%1" ):  )"},
    {Both, 1, R"(global goServiceManager  )"},
    {Both, 1, R"(connectionFlag = 0 )"},
    {Both, 1, R"(oContext = 0  )"},
    {Both, 1, R"(if not goServiceManager:  )"},
    {Both, 2, R"(oLocalContext = uno.getComponentContext()  )"},
    {Both, 2, R"(oLocalResolver = oLocalContext.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", oLocalContext )  )"},
    {Both, 2, R"(connectDeadline = time.time() + %2)"},
    {Both, 2, R"(while oContext == 0: )"},
    {Both, 3, R"(if time.time() > connectDeadline:)"},
    {Both, 4, R"(sys.exit("no connection to the office within %2 s"))"},
    {Both, 3, R"(oContext = getContext(oLocalResolver, cHost, cPort) )"},
    {Both, 3, R"(connectionFlag = connectionFlag + 1 )"},
    {Both, 3, "print (connectionFlag)\t "},
    {Both, 2, R"(goServiceManager = oContext.ServiceManager  )"},
    {Both, 1, R"(return goServiceManager  )"},
    {Both, 0, R"(def createUnoService( cClass ): )"},
    {Both, 1, R"(oServiceManager = getServiceManager() )"},
    {Both, 1, R"(oObj = oServiceManager.createInstance( cClass ) )"},
    {Both, 1, R"(return oObj )"},
    {Both, 0, R"()"},
    {Both, 0, R"(StarDesktop = None )"},
    {Both, 0, R"(def getDesktop(): )"},
    {Both, 1, R"(global StarDesktop )"},
    {Both, 1, R"(if StarDesktop == None: )"},
    {Both, 2, R"(StarDesktop = createUnoService( "com.sun.star.frame.Desktop" ) )"},
    {Both, 1, R"(return StarDesktop )"},
    {Both, 0, R"()"},
    {Both, 0, R"(goCoreReflection = False )"},
    {Both, 0, R"(def getCoreReflection(): )"},
    {Both, 1, R"(global goCoreReflection )"},
    {Both, 1, R"(if not goCoreReflection: )"},
    {Both, 2, R"(goCoreReflection = createUnoService( "com.sun.star.reflection.CoreReflection" ) )"},
    {Both, 1, R"(return goCoreReflection )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def createUnoStruct( cTypeName ): )"},
    {Both, 1, R"(oCoreReflection = getCoreReflection() )"},
    {Both, 1, R"(oXIdlClass = oCoreReflection.forName( cTypeName ) )"},
    {Both, 1, R"(oReturnValue, oStruct = oXIdlClass.createObject( None ) )"},
    {Both, 1, R"(return oStruct )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def newConnectionToOOo(cHost="localhost", cPort="%1"): )"},
    {Both, 1, R"(global goServiceManager )"},
    {Both, 1, R"(global StarDesktop )"},
    {Both, 1, R"(global goCoreReflection )"},
    {Both, 1, R"(goServiceManager = False )"},
    {Both, 1, R"(StarDesktop = None )"},
    {Both, 1, R"(goCoreReflection = False )"},
    {Both, 1, R"(getServiceManager( cHost, cPort ) )"},
    {Both, 1, R"(getDesktop() )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def hasUnoInterface( oObject, cInterfaceName ): )"},
    {Both, 1, R"(oIntrospection = createUnoService( "com.sun.star.beans.Introspection" ) )"},
    {Both, 1, R"(oObjInfo = oIntrospection.inspect( oObject ) )"},
    {Both, 1, R"(oMethods = oObjInfo.getMethods( uno.getConstantByName( "com.sun.star.beans.MethodConcept.ALL" ) ) )"},
    {Both, 1, R"(for oMethod in oMethods: )"},
    {Both, 2, R"(cMethodInterfaceName = oMethod.getDeclaringClass().getName() )"},
    {Both, 2, R"(if cMethodInterfaceName == cInterfaceName: )"},
    {Both, 3, R"(return True )"},
    {Both, 1, R"(return False )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def hasUnoInterfaces( oObject, *cInterfaces ): )"},
    {Both, 1, R"(for cInterface in cInterfaces: )"},
    {Both, 2, R"(if not hasUnoInterface( oObject, cInterface ): )"},
    {Both, 3, R"(return False )"},
    {Both, 1, R"(return True )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def mergeCells(Table,row, column,dy,dx):  )"},
    {Odt, 1, R"(cellName = Table.getCellByPosition(column, row).CellName )"},
    {Odt, 1, R"(cursor = Table.createCursorByCellName(cellName)  )"},
    {Odt, 1, R"(if dx>0:  )"},
    {Odt, 2, R"(cursor.goRight(dx,True)  )"},
    {Odt, 1, R"(if dy>0:  )"},
    {Odt, 2, R"(cursor.goDown(dy,True)  )"},
    {Odt, 1, R"(cursor.mergeRange()  )"},
    {Xls, 1, R"(dRow = row+dy )"},
    {Xls, 1, R"(if dx > 0: )"},
    {Xls, 2, R"(dx = dx -1 )"},
    {Xls, 1, R"(dColumn = column+dx)"},
    {Xls, 1, R"(cursor = Table.getCellRangeByPosition(column,  row,dColumn,  dRow) )"},
    {Xls, 1, R"(cursor.merge(1)  )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def makeDrawDocument(): )"},
    {Both, 1, R"(global StarDesktop )"},
    {Both, 1, R"(return StarDesktop.loadComponentFromURL( 'private:factory/sdraw', '_blank', 0, ()) )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def makeImpressDocument(): )"},
    {Both, 1, R"(global StarDesktop )"},
    {Both, 1, R"(return StarDesktop.loadComponentFromURL( 'private:factory/simpress', '_blank', 0, ()) )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def makeWriterDocument(): )"},
    {WriterBody, 1, nullptr},
    {Both, 0, R"()"},
    {Both, 0, R"(def makeCalcDocument(): )"},
    {CalcBody, 1, nullptr},
    {Both, 0, R"()"},
    {Odt, 0, R"(def createTable(writerDocument): )"},
    {Odt, 1, R"(return writerDocument.createInstance("com.sun.star.text.TextTable")  )"},
    {Odt, 0, R"()"},
    {Odt, 0, R"(def insertFormatedText(text, cursor, string, color=0, font="Times New Roman", height=12, weight=0, alignment=3, rotation=0,charUnderline=0 ):  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharColor", color)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharHeight", height)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharFontName", font)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharWeight", weight)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharRotation",rotation)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("ParaAdjust",alignment)  )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharUnderline", charUnderline)  )"},
    {Odt, 1, R"(text.insertString(cursor, string,0)  )"},
    {Odt, 0, R"()"},
    {Odt, 0, R"(def insertTextIntoCell(table, cellRow,  cellColumn, text, color, rotation, alignment,backcolor,charWeight=100): )"},
    {Xls, 0, R"(def insertTextIntoCell(table, cellRow,  cellColumn, text, color, rotation, alignment,backcolor, charWeight = 100, IsTextWrapped = False): )"},
    {Both, 1, R"(tableText = table.getCellByPosition(cellColumn , cellRow) )"},
    {Both, 1, R"(cursor = tableText.createTextCursor() )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharRotation",rotation) )"},
    {Odt, 1, R"(cursor.setPropertyValue("ParaAdjust",alignment) )"},
    {Xls, 1, R"(tableText.setPropertyValue("RotateAngle",rotation*10)  )"},
    {Xls, 1, R"(if alignment == 3:  )"},
    {Xls, 2, R"(alignment = 2  )"},
    {Xls, 1, R"(tableText.setPropertyValue("HoriJustify",alignment)  )"},
    {Both, 1, R"(cursor.setPropertyValue("CharColor", color) )"},
    {Both, 1, R"(cursor.setPropertyValue("CharHeight", 8) )"},
    {Both, 1, R"(cursor.setPropertyValue("CharWeight", charWeight) )"},
    {Odt, 1, R"(tableText.setPropertyValue("VertOrient",  2) )"},
    {Odt, 1, R"(tableText.setPropertyValue("BackColor",  backcolor) )"},
    {Odt, 1, R"(tableText.setString(text) )"},
    {Xls, 1, R"(tableText.setPropertyValue("VertJustify",  2) )"},
    {Xls, 1, R"(tableText.setPropertyValue("CellBackColor",  backcolor) )"},
    {Xls, 1, R"(tableText.setPropertyValue("TableBorder",  borderLine()) )"},
    {Xls, 1, R"(tableText.setPropertyValue("IsTextWrapped",  IsTextWrapped) )"},
    {Xls, 1, R"(tableText.setString(text))"},
    {Both, 0, R"()"},
    {Odt, 0, R"(def insertValueIntoCell(table, cellRow,  cellColumn, text, color, rotation, alignment,backcolor): )"},
    {Xls, 0, R"(def insertValueIntoCell(table, cellRow,  cellColumn, text, color, rotation, alignment,backcolor, IsTextWrapped = False): )"},
    {Both, 1, R"(tableText = table.getCellByPosition(cellColumn , cellRow) )"},
    {Both, 1, R"(cursor = tableText.createTextCursor() )"},
    {Odt, 1, R"(cursor.setPropertyValue("CharRotation",rotation) )"},
    {Odt, 1, R"(cursor.setPropertyValue("ParaAdjust",alignment) )"},
    {Xls, 1, R"(tableText.setPropertyValue("RotateAngle",rotation*10)  )"},
    {Xls, 1, R"(if alignment == 3:  )"},
    {Xls, 2, R"(alignment = 2  )"},
    {Xls, 1, R"(tableText.setPropertyValue("HoriJustify",alignment)  )"},
    {Both, 1, R"(cursor.setPropertyValue("CharColor", color) )"},
    {Both, 1, R"(cursor.setPropertyValue("CharHeight", 8) )"},
    {Odt, 1, R"(tableText.setPropertyValue("VertOrient",  2) )"},
    {Odt, 1, R"(tableText.setPropertyValue("BackColor",  backcolor) )"},
    {Xls, 1, R"(tableText.setPropertyValue("VertJustify",  2) )"},
    {Xls, 1, R"(tableText.setPropertyValue("CellBackColor",  backcolor) )"},
    {Xls, 1, R"(tableText.setPropertyValue("TableBorder",  borderLine()) )"},
    {Xls, 1, R"(tableText.setPropertyValue("IsTextWrapped",  IsTextWrapped) )"},
    {Both, 1, R"(if text != int(text): )"},
    {Odt, 2, R"(oNrFormats = writerDocument.getNumberFormats() )"},
    {Odt, 2, R"(nKey = oNrFormats.getFormatForLocale( 4,writerDocument.CharLocale) )"},
    {Xls, 2, R"(oNrFormats = calcDocument.getNumberFormats() )"},
    {Xls, 2, R"(nKey = oNrFormats.getFormatForLocale( 4,calcDocument.CharLocale) )"},
    {Both, 2, R"(tableText.NumberFormat = nKey )"},
    {Odt, 1, R"(try: )"},
    {Odt, 2, R"(tableText.setValue(text)   )"},
    {Odt, 1, R"(except: )"},
    {Odt, 2, R"(tableText.setString(text)  )"},
    {Xls, 1, R"(tableText.setValue(text))"},
    {Xls, 0, R"()"},
    {Xls, 0, R"(def borderLine(top=1, bottom=1, left=1,  right=1): )"},
    {Xls, 1, R"(line = createUnoStruct("com.sun.star.table.BorderLine" ) )"},
    {Xls, 1, R"(oBorder = createUnoStruct("com.sun.star.table.TableBorder" ) )"},
    {Xls, 1, R"(line.Color = 0 )"},
    {Xls, 1, R"(line.InnerLineWidth = line.OuterLineWidth = 10 )"},
    {Xls, 1, R"(oBorder.TopLine = oBorder.BottomLine= oBorder.LeftLine = oBorder.RightLine = line )"},
    {Xls, 1, R"(oBorder.IsTopLineValid = top )"},
    {Xls, 1, R"(oBorder.IsBottomLineValid= bottom )"},
    {Xls, 1, R"(oBorder.IsLeftLineValid = left )"},
    {Xls, 1, R"(oBorder.IsRightLineValid = right; )"},
    {Xls, 1, R"(return oBorder )"},
    {Both, 0, R"()"},
    {Both, 0, R"(def rgbColor( nRed, nGreen, nBlue ): )"},
    {Both, 1, R"(return (int( nRed ) & 255) << 16 | (int( nGreen ) & 255) << 8 | (int( nBlue ) & 255) )"},
    {Both, 0, R"()"},
    {Odt, 0, R"(def convertToURL( cPathname ): )"},
    {Odt, 1, R"(if len( cPathname ) > 1: )"},
    {Odt, 2, R"(if cPathname[1:2] == ":": )"},
    {Odt, 3, R"(cPathname = "/" + cPathname[0] + "|" + cPathname[2:] )"},
    {Odt, 1, R"(cPathname = cPathname.replace("\\", "/" ) )"},
    {Odt, 1, R"(cPathname = "file://" + cPathname )"},
    {Odt, 1, R"(return cPathname  )"},
    {Odt, 0, R"()"},
    {Xls, 0, R"(def makePropertyValue( cName=None, uValue=None): )"},
    {Xls, 1, R"(oPropertyValue = createUnoStruct( "com.sun.star.beans.PropertyValue" )  )"},
    {Xls, 1, R"(if cName != None: )"},
    {Xls, 2, R"(oPropertyValue.Name = cName )"},
    {Xls, 1, R"(if uValue != None: )"},
    {Xls, 2, R"(oPropertyValue.Value = uValue )"},
    {Xls, 1, R"(return oPropertyValue )"},
    {Xls, 0, R"(def insertNewSheetByName(sheets, name):)"},
    {Xls, 1, R"(newname = name)"},
    {Xls, 1, R"(i = 0)"},
    {Xls, 1, R"(while sheets.hasByName(newname):)"},
    {Xls, 2, R"(i = i+1)"},
    {Xls, 2, R"(newname = name + ' {0}'.format(i))"},
    {Xls, 1, R"(sheets.insertNewByName(newname, 0))"},
    {Both, 0, R"(##################################################################################################################################)"},
    {Both, 0, R"()"},
    {Both, 0, R"(newConnectionToOOo() )"},
    {Odt, 0, R"(writerDocument = makeWriterDocument() )"},
    {Odt, 0, R"()"},
    {Odt, 0, R"(frame = writerDocument.getCurrentController().getFrame() )"},
    {Xls, 0, R"(calcDocument = makeCalcDocument() )"},
    {Xls, 0, R"(frame = calcDocument.getCurrentController().getFrame() )"},
    {Both, 0, R"(dispatcher = createUnoService("com.sun.star.frame.DispatchHelper") )"},
    {Both, 0, R"()"},
    {Odt, 0, R"(text = writerDocument.Text )"},
    {Odt, 0, R"(cursor = text.createTextCursor() )"},
    {Odt, 0, R"(cursor.gotoEnd("false") )"},
    {Both, 0, R"()"},
};

// Adds one script line: append(out, 2, "x") gives two tabs, x and a line feed, and an empty text
// at depth 0 gives a blank line. The table rows and the make bodies both go through here, so the
// indentation is made of tabs throughout.
void append(QString& out, int tabs, const QString& text)
{
    out += QString(tabs, QLatin1Char('\t'));
    out += text;
    out += QLatin1Char('\n');
}

// The own make function of the document kind: a new document, or the one in front when it
// answers (spreadsheets: when it has sheets), else a new one.
void makeBody(QString& out, bool spreadsheet, bool needNewDocument)
{
    // The end of the office's private:factory address, which selects the kind of document to open.
    // The lines below are appended directly and do not pass through build()'s replacements, so
    // their %1 is this factory and not the pipe name.
    const QString factory = spreadsheet ? QStringLiteral("scalc") : QStringLiteral("swriter");
    // This body leaves isNewDocument alone: the table sets it to True near the top of the script,
    // which is already right for this mode. StarDesktop is None until newConnectionToOOo() has
    // run, so the make function may only be called after it.
    if (needNewDocument) {
        append(out, 1, QStringLiteral("global StarDesktop "));
        append(out, 1, QStringLiteral("return StarDesktop.loadComponentFromURL( 'private:factory/%1', '_blank', 0, ()) ").arg(factory));
        return;
    }
    // Without this line the assignments below would create a local variable, and the script's own
    // isNewDocument would stay True even when the document in front is taken over. StarDesktop is
    // only read in this body, which Python allows without a global line.
    append(out, 1, QStringLiteral("global isNewDocument"));
    // With no document open this gives None. The next script line then raises, as None has no
    // getCurrentController(), and the except branch opens a new document.
    append(out, 1, QStringLiteral("temp = StarDesktop.getCurrentComponent()"));
    append(out, 1, QStringLiteral("try:"));
    // These calls are probes: their results are local and not used again, and what counts is
    // whether they raise. For a spreadsheet a further line asks for the first sheet; a text
    // document in front has no getSheets(), so it raises there and is not taken for a spreadsheet.
    append(out, 2, QStringLiteral("frame = temp.getCurrentController().getFrame()"));
    if (spreadsheet)
        append(out, 2, QStringLiteral("sheets = temp.getSheets().getByIndex(0) "));
    // Stands after the probes, so it is reached only when they all went through.
    append(out, 2, QStringLiteral("isNewDocument = False"));
    append(out, 1, QStringLiteral("except:"));
    // Replaces whatever temp held, so the shared return at the end hands back the new document and
    // not the one that failed a probe. An error raised here is caught by nothing in the script and
    // ends it.
    append(out, 2, QStringLiteral("temp = StarDesktop.loadComponentFromURL( 'private:factory/%1', '_blank', 0, ())").arg(factory));
    append(out, 2, QStringLiteral("isNewDocument = True"));
    append(out, 1, QStringLiteral("return temp"));
}

} // namespace

// The script's last lines leave writerDocument, frame, dispatcher, text and cursor as globals for
// the lines that are appended after it. insertValueIntoCell reads writerDocument by that name for
// its number format, so the two have to be renamed together.
QString OfficeScriptPrelude::textDocument(const QString& pipe, bool needNewDocument, int connectSeconds)
{
    return build(false, pipe, needNewDocument, connectSeconds);
}

// Leaves calcDocument, frame and dispatcher as globals, but no text or cursor, which belong to the
// text document. Here insertValueIntoCell takes its number format from calcDocument.
QString OfficeScriptPrelude::spreadsheet(const QString& pipe, bool needNewDocument, int connectSeconds)
{
    return build(true, pipe, needNewDocument, connectSeconds);
}

// connectSeconds bounds the connection loop inside the script, which checks its deadline before
// each try and sleeps 2 seconds after a failed one. With 10 seconds and an office that refuses at
// once, tries start at about 0, 2, 4, 6 and 8 seconds; then sys.exit() prints its message to the
// error output and ends the interpreter with status 1. An answer on the pipe ends the loop at
// once.
QString OfficeScriptPrelude::build(bool spreadsheet, const QString& pipe, bool needNewDocument, int connectSeconds)
{
    QString out;
    // The kind to leave out, not the one to keep: for a spreadsheet the Odt rows are dropped,
    // while Both and Xls rows pass.
    const Where other = spreadsheet ? Odt : Xls;
    for (const Line& line : kLines) {
        // Handled before the text is read, because these rows have none; one row grows into
        // several script lines. Both are expanded for either document kind, since the def lines
        // above them are marked Both and a def without a body is a syntax error in Python.
        if (line.where == WriterBody || line.where == CalcBody) {
            // Only the document kind's own make function follows the mode.
            const bool calc = line.where == CalcBody;
            // Example: a spreadsheet with needNewDocument false. The CalcBody row has calc equal
            // to spreadsheet and passes false, which gives the body that tries the document in
            // front; the WriterBody row passes true and gets the short body. The script defines
            // both functions but calls only the one of its own kind.
            makeBody(out, calc, calc == spreadsheet ? needNewDocument : true);
            continue;
        }
        if (line.where == other)
            continue;
        QString text = QString::fromUtf8(line.text);
        // The pipe name fills the connection functions' default, the seconds the connection's
        // deadline; no other text holds "%1" or "%2".
        text.replace(QLatin1String("%1"), pipe);
        // replace() keeps the two markers apart. arg() fills the lowest marker it finds, so on the
        // deadline line, which holds %2 alone, it would put the pipe name where the seconds
        // belong. QString::number() writes plain digits without group separators, as Python needs
        // them.
        text.replace(QLatin1String("%2"), QString::number(connectSeconds));
        append(out, line.tabs, text);
    }
    // Ends with a line break, so further script lines can be added directly behind it.
    return out;
}
